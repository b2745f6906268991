package javax.microedition.midlet;

import com.sun.midp.midlet.Scheduler;

/** A MIDlet: the application the handset's application manager starts, pauses and ends. */
public abstract class MIDlet {
    protected MIDlet() {
        // Only the scheduler may create a MIDlet; it throws SecurityException otherwise.
        Scheduler.register(this, new Peer(this));
    }

    protected abstract void startApp() throws MIDletStateChangeException;

    protected abstract void pauseApp();

    protected abstract void destroyApp(boolean unconditional) throws MIDletStateChangeException;

    public final void notifyDestroyed() {
        Scheduler.getScheduler().midletDestroyed(this);
    }

    public final void notifyPaused() {
        Scheduler.getScheduler().midletPaused(this);
    }

    public final String getAppProperty(String key) {
        return Scheduler.getScheduler().getAppProperty(key);
    }

    public final void resumeRequest() {
        Scheduler.getScheduler().resumeRequest(this);
    }

    // Lets the scheduler reach the protected state changes.
    static final class Peer implements com.sun.midp.midlet.MIDletPeer {
        private final MIDlet midlet;

        Peer(MIDlet midlet) {
            this.midlet = midlet;
        }

        public void startApp() throws MIDletStateChangeException {
            midlet.startApp();
        }

        public void pauseApp() {
            midlet.pauseApp();
        }

        public void destroyApp(boolean unconditional) throws MIDletStateChangeException {
            midlet.destroyApp(unconditional);
        }
    }
}
