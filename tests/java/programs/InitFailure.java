// A static initialiser that throws: the first use of its class gets an Error in place of
// the exception (an Error goes on as itself), and every later use an Error too, whichever
// use ran the initialiser: a static call, a new, a static field read or write.
public class InitFailure {
    static int zero() { return 0; }

    static class ByCall {
        static int v = 1 / zero();
        static int get() { return v; }
    }

    static class ByNew {
        static int[] a = new int[1];
        static { a[zero() + 3] = 1; }
    }

    static class ByGet {
        static int v;
        static { if (zero() == 0) throw new RuntimeException("own"); }
    }

    static class ByPut {
        static int v;
        static { if (zero() == 0) throw new NullPointerException("put"); }
    }

    static class OwnError {
        static int v;
        static { if (zero() == 0) throw new Error("mine"); }
    }

    static class Sub extends ByCall {
        static int w = 2;
    }

    static class Caught {
        static int v;
        static {
            try {
                v = 10 / zero();
            } catch (ArithmeticException e) {
                v = -1;
            }
        }
    }

    // What reached the caller: an Error, with the name of what it stands for, or the
    // exception itself.
    static String kind(Throwable t) {
        if (!(t instanceof Error)) return "not an Error: " + t.getClass().getName();
        String s = t.toString();
        if (s.indexOf("ExceptionInInitializerError") >= 0) return "Error (initialiser failed)";
        if (s.indexOf("NoClassDefFoundError") >= 0) return "Error (class unusable)";
        return "Error " + t.getMessage();
    }

    static void use(String what, int which) {
        for (int round = 1; round <= 2; round++) {
            String got;
            try {
                switch (which) {
                    case 0: got = "value " + ByCall.get(); break;
                    case 1: got = "made " + new ByNew(); break;
                    case 2: got = "value " + ByGet.v; break;
                    case 3: ByPut.v = 5; got = "stored"; break;
                    case 4: got = "value " + OwnError.v; break;
                    case 5: got = "value " + Sub.w; break;
                    default: got = "value " + Caught.v; break;
                }
            } catch (Throwable t) {
                got = kind(t);
            }
            System.out.println(what + " " + round + ": " + got);
        }
    }

    public static void main(String[] args) {
        use("static call", 0);
        use("new", 1);
        use("static get", 2);
        use("static put", 3);
        use("own error", 4);
        use("subclass of a failed class", 5);
        use("caught inside", 6);
        try {
            Class.forName("InitFailure$ByGet");
            System.out.println("forName: loaded");
        } catch (Throwable t) {
            System.out.println("forName: " + kind(t));
        }
    }
}
