package java.lang;

import java.io.PrintStream;

public final class System {
    public static final PrintStream out = debugStream();

    // The handset has one debug channel, so both streams share it.
    public static final PrintStream err = out;

    private System() {
    }

    private static PrintStream debugStream() {
        return new PrintStream(new com.sun.cldc.io.j2me.debug.PrivateOutputStream());
    }

    public static native long currentTimeMillis();

    public static native void arraycopy(Object src, int srcPosition, Object dst, int dstPosition, int length);

    public static native int identityHashCode(Object x);

    public static String getProperty(String key) {
        if (key == null) {
            throw new NullPointerException("key can't be null");
        }
        if (key.length() == 0) {
            throw new IllegalArgumentException("key can't be empty");
        }
        return getProperty0(key);
    }

    private static native String getProperty0(String key);

    public static void exit(int status) {
        Runtime.getRuntime().exit(status);
    }

    public static void gc() {
        Runtime.getRuntime().gc();
    }
}
