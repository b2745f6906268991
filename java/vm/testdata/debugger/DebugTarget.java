// The debugger's test program: static methods with locals to read at a breakpoint and a loop
// run in runs of instructions, a static field, a second thread, a call that initialises a class.
public class DebugTarget {
    static int counter = 40;
    static String label = "target";
    static int sum(int n) { int s = 0; for (int i = 0; i < n; i++) s = s + i; return s; }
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
        int lazy = Lazy.value() + sum(0) + Machine.steps(0, new int[] {0, 1, 2}) + Machine.mix(0) + Machine.calls(3);
        int result = compute(21) + lazy;
        System.out.println("result " + (result + sum(3) - 3 + Machine.steps(0, new int[] {1, 0, 2}) + Machine.mix(3) + Machine.calls(4)));
    }
}

class Lazy {
    static int v;
    static { v = 5; }

    static int value() {
        return v;
    }
}

class Machine {
    // Each case ends in a jump back to the switch.
    static int steps(int first, int[] prog) {
        int pc = first, acc = 0;
        for (;;) {
            switch (prog[pc++]) {
                case 0: acc++; break;
                case 1: acc--; break;
                default: return acc;
            }
        }
    }

    // A loop of long statements that runs whole.
    static int mix(int n) {
        long x = 1L, y = 2L;
        for (int i = 0; i < n; i++) {
            x = x * 6364136223846793005L + 1442695040888963407L;
            y = (x >>> 17) ^ (y << 5);
            y = x + y % 1000003L;
            y = y - (x << 7);
            x = (x >>> 9) | (y << 2);
            y = y & (x >>> 1);
            x = y ^ (x >> 3);
        }
        return (int) (x & 0L);
    }

    // A static and a virtual call made from one place again and again (0 in all).
    int scale = 2;
    static int twice(int k) { return k + k; }
    int times(int k) { return scale * k; }
    static int calls(int n) {
        Machine m = new Machine();
        int acc = 0;
        for (int i = 0; i < n; i++) acc += twice(i) - m.times(i);
        return acc;
    }
}
