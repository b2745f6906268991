// A thread that takes a lock again and again, yielding while it holds it, and one that wants
// the lock once: the second must get it when the first lets it go.
public class Barging {
    static final Object lock = new Object();
    static volatile boolean entered;

    public static void main(String[] args) {
        Thread t = new Thread() {
            public void run() {
                synchronized (lock) {
                    entered = true;
                }
            }
        };
        t.start();
        int rounds = 0;
        while (!entered && rounds < 1000) {
            synchronized (lock) {
                rounds++;
                Thread.yield();
            }
        }
        System.out.println(entered ? "entered" : "starved");
    }
}
