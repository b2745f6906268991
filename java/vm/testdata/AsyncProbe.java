// A thread that waits in natives which the port completes later: with a value, then with
// an exception; another thread runs meanwhile.
public class AsyncProbe {
    static native int waitValue() throws java.io.IOException;

    static volatile boolean done;
    static int spins;

    public static void main(String[] args) throws Exception {
        Thread worker = new Thread() {
            public void run() {
                while (!done) spins++;
            }
        };
        worker.start();
        System.out.println("first " + waitValue());
        done = true;
        worker.join();
        System.out.println("worker ran " + (spins > 0));
        try {
            waitValue();
            System.out.println("no exception");
        } catch (java.io.IOException e) {
            System.out.println("second " + e.getMessage());
        }
    }
}
