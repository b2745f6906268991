// Two threads that each hold the lock the other wants.
public class Deadlock {
    static Object a = new Object(), b = new Object();

    public static void main(String[] args) throws Exception {
        Thread t = new Thread() {
            public void run() {
                synchronized (b) {
                    sleepQuietly();
                    synchronized (a) { }
                }
            }
        };
        synchronized (a) {
            t.start();
            sleepQuietly();
            synchronized (b) { }
        }
    }

    static void sleepQuietly() {
        try {
            Thread.sleep(30);
        } catch (InterruptedException e) { }
    }
}
