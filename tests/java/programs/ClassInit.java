// Class initialisation order: superclasses first, once, triggered by new, static calls and fields.
public class ClassInit {
    static StringBuffer log = new StringBuffer();

    static void note(String s) { log.append(s).append(' '); }

    static class A {
        static int a = init("A");
        static int init(String s) { note(s); return 1; }
        A() { note("newA"); }
    }

    static class B extends A {
        static int b = init("B");
        static final int CONST = 5;  // a constant: reading it initialises nothing
        B() { note("newB"); }
        static void hello() { note("hello"); }
    }

    static class C extends B {
        static int c;
        static { note("C"); c = b + 10; }
    }

    interface K {
        int VALUE = ClassInit.compute("K");
    }

    static class UsesK implements K {
        static { note("UsesK"); }
    }

    static int compute(String s) { note(s); return 7; }

    static class Counter {
        static int n;
        static { n = 100; note("Counter"); }
        static int next() { return ++n; }
    }

    static class Self {
        static Self instance = new Self();
        static int value = 3;
        int seen;
        Self() { seen = value; }
    }

    // Initialised by one thread while another waits for it.
    static class Slow {
        static int v;
        static {
            note("SlowStart");
            try {
                Thread.sleep(30);
            } catch (InterruptedException e) {
            }
            v = 42;
            note("SlowEnd");
        }
    }

    public static void main(String[] args) throws Exception {
        note("main");
        note("const=" + B.CONST);
        B.hello();
        new B();
        new C();
        note("c=" + C.c);
        new UsesK();
        note("K=" + K.VALUE);
        for (int i = 0; i < 3; i++) Counter.next();
        note("n=" + Counter.n);
        note("self=" + Self.instance.seen + "," + Self.value);
        Thread reader = new Thread() {
            public void run() {
                note("reader=" + Slow.v);
            }
        };
        reader.start();
        int mv = Slow.v;
        reader.join();
        note("mainSees=" + mv);
        System.out.println(log.toString());
    }

    static { note("ClassInit"); }
}
