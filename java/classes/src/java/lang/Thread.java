package java.lang;

public class Thread implements Runnable {
    public static final int MIN_PRIORITY = 1;
    public static final int NORM_PRIORITY = 5;
    public static final int MAX_PRIORITY = 10;

    // Field order is read by the virtual machine: see NATIVES.md.
    private int priority;
    private Runnable target;
    private int vmThread;

    public Thread() {
        this(null);
    }

    public Thread(Runnable target) {
        this.target = target;
        Thread parent = currentThread();
        int p = parent != null ? parent.priority : NORM_PRIORITY;
        priority = (p >= MIN_PRIORITY && p <= MAX_PRIORITY) ? p : NORM_PRIORITY;
    }

    public static native Thread currentThread();

    public static native void yield();

    public static native void sleep(long millis) throws InterruptedException;

    public synchronized native void start();

    public void run() {
        if (target != null) {
            target.run();
        }
    }

    public final native boolean isAlive();

    public final void setPriority(int newPriority) {
        if (newPriority < MIN_PRIORITY || newPriority > MAX_PRIORITY) {
            throw new IllegalArgumentException();
        }
        priority = newPriority;
        setPriority0(newPriority);
    }

    private native void setPriority0(int newPriority);

    public final int getPriority() {
        return priority;
    }

    public static native int activeCount();

    public final void join() throws InterruptedException {
        // Polls as well as waits, so the join ends even if no one notifies at thread death.
        synchronized (this) {
            while (isAlive()) {
                wait(20);
            }
        }
    }

    public String toString() {
        return "Thread[@" + hashCode() + "," + getPriority() + "]";
    }
}
