package java.lang;

public class Runtime {
    private static Runtime currentRuntime = new Runtime();

    private Runtime() {
    }

    public static Runtime getRuntime() {
        return currentRuntime;
    }

    public void exit(int status) {
        if (com.sun.midp.midlet.Scheduler.isRunning()) {
            // A MIDlet ends through notifyDestroyed, never by ending the machine.
            throw new SecurityException("MIDP lifecycle does not support system exit.");
        }
        exitInternal(status);
    }

    private native void exitInternal(int status);

    public native long freeMemory();

    public native long totalMemory();

    public native void gc();
}
