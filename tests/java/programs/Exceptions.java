// Exceptions thrown and caught across frames, rethrown, nested, from the machine and the library.
public class Exceptions {
    static class AppException extends Exception {
        int code;
        AppException(String m, int code) { super(m); this.code = code; }
    }

    static class Deep extends RuntimeException {
        Deep(String m) { super(m); }
    }

    static int depth(int n) throws AppException {
        if (n == 0) throw new AppException("bottom", 42);
        try {
            return depth(n - 1) + 1;
        } finally {
            if (n % 10 == 0) System.out.println("unwinding " + n);
        }
    }

    static String classify(Object o) {
        try {
            String s = (String) o;
            return "string " + s.length();
        } catch (ClassCastException e) {
            return "not a string";
        } catch (NullPointerException e) {
            return "null";
        }
    }

    static int finallyReturn() {
        int x = 1;
        try {
            x = 2;
            return x;
        } finally {
            x = 3;
            System.out.println("finally sees " + x);
        }
    }

    static void rethrow() throws Exception {
        try {
            throw new IllegalStateExceptionLike("first");
        } catch (RuntimeException e) {
            throw new Exception("wrapped " + e.getMessage());
        }
    }

    static class IllegalStateExceptionLike extends RuntimeException {
        IllegalStateExceptionLike(String m) { super(m); }
    }

    public static void main(String[] args) {
        try {
            depth(35);
        } catch (AppException e) {
            System.out.println("caught " + e.getMessage() + " " + e.code);
        }
        System.out.println(classify("abc") + ", " + classify(new Integer(3)) + ", " + classify(null));
        System.out.println(finallyReturn());
        try {
            rethrow();
        } catch (Exception e) {
            System.out.println(e.getMessage());
        }
        for (int i = 0; i < 4; i++) {
            try {
                switch (i) {
                    case 0: throw new Deep("zero");
                    case 1: throw new IllegalArgumentException("one");
                    case 2: throw new Error("two");
                    default: Object[] a = new String[1]; a[0] = new Object();
                }
            } catch (Deep e) {
                System.out.println("Deep " + e.getMessage());
            } catch (RuntimeException e) {
                System.out.println("RuntimeException " + e.getClass().getName());
            } catch (Throwable t) {
                System.out.println("Throwable " + t.getMessage());
            }
        }
        try {
            try {
                throw new RuntimeException("inner");
            } finally {
                System.out.println("inner finally");
            }
        } catch (RuntimeException e) {
            System.out.println("outer caught " + e.getMessage());
        }
        Throwable t = new Throwable("plain");
        System.out.println(t.toString());
        System.out.println(new Exception().getMessage());
        System.out.println(new ArithmeticException("x").toString());
        int count = 0;
        for (int i = 0; i < 2000; i++) {
            try {
                if (i % 3 == 0) throw new Deep("loop");
                count++;
            } catch (Deep e) {
                count += 2;
            }
        }
        System.out.println(count);
        try {
            Thrower.go();
        } catch (RuntimeException e) {
            System.out.println("from static " + e.getMessage());
        }
    }
}

class Thrower {
    static void go() {
        throw new RuntimeException("go");
    }
}
