import com.orvel.mid.sound.Sound;
import com.orvel.mid.sound.SoundListener;
import com.orvel.mid.ui.DeviceControl;

import javax.microedition.midlet.MIDlet;

/** Plays the note a2 for 500 ms three times, says when its listener fired, and ends. */
public class SoundMidlet extends MIDlet implements SoundListener {
    protected void startApp() {
        DeviceControl.setLights(0);
        System.out.println("lights off");
        try {
            DeviceControl.startVibra();
            System.out.println("vibra on");
            DeviceControl.stopVibra();
        } catch (IllegalStateException e) {
            System.out.println("vibra refused: " + e);
        }
        Sound sound = new Sound(13, 500);
        sound.setSoundListener(this);
        System.out.println("gain " + sound.getGain());
        sound.play(3);
        System.out.println("playing");
    }

    public void soundStateChanged(Sound sound, int event) {
        System.out.println("listener fired " + event);
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
