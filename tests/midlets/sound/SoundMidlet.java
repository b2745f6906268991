import com.orvel.mid.sound.Sound;
import com.orvel.mid.sound.SoundListener;
import com.orvel.mid.ui.DeviceControl;

import javax.microedition.lcdui.AlertType;
import javax.microedition.lcdui.Display;
import javax.microedition.midlet.MIDlet;

/**
 * Plays the note a2 for 500 ms three times, says when its listener fired, and ends. With
 * Sound-Tone (an over-the-air ringing tone in hex) in the descriptor it plays that tone once
 * instead; with Sound-Alert it sounds the alert types' tones instead and ends after a while. With
 * Sound-Wait (milliseconds) it waits that long, switches the lights on and waits again before it
 * switches them off. With Sound-Gain0 the note plays once, and at its end the gain goes to 0 and
 * the note is played three times more, which sounds nothing.
 */
public class SoundMidlet extends MIDlet implements SoundListener {
    private boolean gainZero;
    private boolean replayed;

    protected void startApp() {
        gainZero = getAppProperty("Sound-Gain0") != null;
        if (getAppProperty("Sound-Alert") != null) {
            alerts();
            return;
        }
        String wait = getAppProperty("Sound-Wait");
        if (wait != null) {
            System.out.println("waiting");
            pause(Integer.parseInt(wait.trim()));
            DeviceControl.setLights(100);
            System.out.println("lights on");
            pause(Integer.parseInt(wait.trim()));
        }
        DeviceControl.setLights(0);
        System.out.println("lights off");
        try {
            DeviceControl.startVibra();
            System.out.println("vibra on");
            DeviceControl.stopVibra();
        } catch (IllegalStateException e) {
            System.out.println("vibra refused: " + e);
        }
        String tone = getAppProperty("Sound-Tone");
        Sound sound = tone != null ? new Sound(bytes(tone.trim()), Sound.FORMAT_TONE) : new Sound(13, 500);
        sound.setSoundListener(this);
        System.out.println("gain " + sound.getGain());
        sound.play(tone != null || gainZero ? 1 : 3);
        System.out.println("playing");
    }

    private void alerts() {
        Display display = Display.getDisplay(this);
        AlertType[] types = {AlertType.INFO, AlertType.WARNING, AlertType.ERROR, AlertType.ALARM,
                             AlertType.CONFIRMATION};
        StringBuffer played = new StringBuffer("alerts");
        for (int i = 0; i < types.length; ++i) {
            played.append(' ').append(types[i].playSound(display));
            pause(1500);
        }
        System.out.println(played.toString());
        notifyDestroyed();
    }

    private static void pause(int ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
        }
    }

    private static byte[] bytes(String hex) {
        byte[] out = new byte[hex.length() / 2];
        for (int i = 0; i < out.length; ++i) {
            out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return out;
    }

    public void soundStateChanged(Sound sound, int event) {
        if (gainZero && !replayed) {
            replayed = true;
            sound.setGain(0);
            System.out.println("gain now " + sound.getGain());
            sound.play(3);
            return;
        }
        System.out.println("listener fired " + event);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
