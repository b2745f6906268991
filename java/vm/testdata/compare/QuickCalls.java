// Calls made again and again from the same places: more receiver classes at one place than
// it keeps, interface and super calls, a class initialised at its first call, exceptions and
// nulls through such calls, a synchronized method among plain ones, recursion to the stack's
// end and two threads taking turns over the same calls.
public class QuickCalls {
    interface Shape { int area(int k); }

    static class A implements Shape {
        int w = 1;
        int f(int k) { return k + w; }
        public int area(int k) { return k * w; }
        long wide(long x, int y, Object o, long z) { return x - z + y + (o == null ? 0 : 1); }
        void touch(int[] box) { box[0] += w; }
    }
    static class B extends A { int f(int k) { return k * 2 + super.f(k); } }
    static class C extends B { int f(int k) { return k - 3; } public int area(int k) { return -k; } }
    static class D extends A { int f(int k) { return secret(k) ^ 5; } private int secret(int k) { return k << 1; } }
    static class E extends D { int f(int k) { return super.f(k) + 7; } }
    static class F extends A { F() { w = 4; } }
    static class G extends C {
        int hits;
        synchronized int f(int k) { notify(); hits++; return k; }
    }
    static class Other implements Shape { public int area(int k) { return 1000 + k; } }

    static class Late {
        static int base;
        static { base = 11; System.out.println("Late initialised"); }
        static int get(int k) { return base + k; }
    }

    static class Boom extends RuntimeException { int at; Boom(int at) { this.at = at; } }

    static int down(int n, int fail) {
        if (n == fail) throw new Boom(n);
        return n == 0 ? 0 : 1 + down(n - 1, fail);
    }

    static int depth;
    static void deep() { depth++; deep(); }

    static int sumTo(int n) { return n == 0 ? 0 : n + sumTo(n - 1); }

    static int runMixed(A[] objs, int rounds) {
        int sum = 0;
        for (int r = 0; r < rounds; r++)
            for (int i = 0; i < objs.length; i++) sum += objs[i].f(i + r);
        return sum;
    }

    public static void main(String[] args) throws Exception {
        A[] objs = { new A(), new B(), new C(), new D(), new E(), new F(), new G(), new A(), new C() };
        System.out.println("mixed " + runMixed(objs, 2000));
        System.out.println("G hits " + ((G) objs[6]).hits);

        Shape[] shapes = { new A(), new Other(), new C(), new F(), new B(), new Other(), new E() };
        int s = 0;
        for (int r = 0; r < 3000; r++)
            for (int i = 0; i < shapes.length; i++) s += shapes[i].area(r % 13 + i);
        System.out.println("shapes " + s);

        int late = 0;
        for (int i = 0; i < 1000; i++) {
            if (i == 500) System.out.println("before Late at " + i);
            if (i >= 500) late += Late.get(i);
        }
        System.out.println("late " + late);

        long wide = 0;
        A a = new B();
        for (int i = 0; i < 1000; i++) wide += a.wide(1L << 40 | i, i, i % 2 == 0 ? null : a, -i);
        System.out.println("wide " + wide);
        int[] box = new int[1];
        for (int i = 0; i < 100; i++) objs[i % 6].touch(box);
        System.out.println("box " + box[0]);

        int caught = 0, total = 0;
        for (int i = 0; i < 200; i++) {
            try {
                total += down(30, i % 45 - 10);
            } catch (Boom b) {
                caught += b.at;
            } finally {
                total++;
            }
        }
        System.out.println("boom " + caught + " " + total);

        A[] some = { new A(), null, new B(), null, new C() };
        int npe = 0, ok = 0;
        for (int i = 0; i < 500; i++) {
            try {
                ok += some[i % 5].f(i);
            } catch (NullPointerException e) {
                npe++;
            }
        }
        System.out.println("nulls " + npe + " " + ok);

        for (int k = 0; k < 3; k++) {
            depth = 0;
            try {
                deep();
            } catch (Error e) {
                System.out.println("overflow caught " + (depth > 1000));
            }
            System.out.println("after overflow " + sumTo(500));
        }

        final int[] results = new int[2];
        Thread[] ts = new Thread[2];
        for (int t = 0; t < 2; t++) {
            final int me = t;
            ts[t] = new Thread() {
                public void run() {
                    A[] mine = { new A(), new B(), new C(), new D(), new E() };
                    results[me] = runMixed(mine, 20000 + me);
                }
            };
            ts[t].start();
        }
        for (int t = 0; t < 2; t++) ts[t].join();
        System.out.println("threads " + results[0] + " " + results[1]);
    }
}
