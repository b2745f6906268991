import javax.microedition.midlet.MIDlet;

/** Sleeps in a loop until the handset stops it. */
public class Sleeper extends MIDlet {
    protected void startApp() {
        System.out.println("sleeping");
        for (;;) {
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
