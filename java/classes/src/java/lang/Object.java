package java.lang;

public class Object {
    public Object() {
    }

    public final native Class getClass();

    public native int hashCode();

    public boolean equals(Object obj) {
        return this == obj;
    }

    public String toString() {
        return getClass().getName() + "@" + Integer.toHexString(hashCode());
    }

    public final native void notify();

    public final native void notifyAll();

    public final native void wait(long timeout) throws InterruptedException;

    public final void wait(long timeout, int nanos) throws InterruptedException {
        if (timeout < 0 || nanos < 0 || nanos >= 1000000) {
            throw new IllegalArgumentException();
        }
        // The clock counts whole milliseconds: a part of one waits for a whole one, and a
        // wait of nanoseconds alone must not become wait(0), which waits for ever.
        wait(nanos == 0 ? timeout : timeout + 1);
    }

    public final void wait() throws InterruptedException {
        wait(0);
    }
}
