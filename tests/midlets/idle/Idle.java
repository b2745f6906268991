import javax.microedition.midlet.MIDlet;

/** Starts and then does nothing until the handset ends it. */
public class Idle extends MIDlet {
    protected void startApp() {
        System.out.println("idle");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
