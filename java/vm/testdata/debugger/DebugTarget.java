// The debugger's test program: a static method with locals to read at a breakpoint, a
// static field, a second thread, and a call that first initialises its class.
public class DebugTarget {
    static int counter = 40;
    static String label = "target";

    static int compute(int base) {
        int local = base * 2;
        counter += local;
        return counter;
    }

    public static void main(String[] args) throws Exception {
        Thread t = new Thread(new Runnable() {
            public void run() { counter++; }
        });
        t.start();
        t.join();
        int lazy = Lazy.value();
        int result = compute(21) + lazy;
        System.out.println("result " + result);
    }
}

class Lazy {
    static int v;
    static { v = 5; }

    static int value() {
        return v;
    }
}
