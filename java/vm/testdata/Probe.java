// Prints what the native layer gives for properties, class names and bad arguments.
public class Probe {
    static void check(String what, Runnable r) {
        try {
            r.run();
            System.out.println(what + ": no exception");
        } catch (Throwable t) {
            System.out.println(what + ": " + t.getClass().getName());
        }
    }

    public static void main(String[] args) throws Exception {
        String[] keys = {"microedition.profiles", "microedition.configuration", "microedition.encoding",
            "microedition.locale", "microedition.platform", "microedition.i18npath", "microedition.timezone",
            "microedition.implpath", "java.lang.Character.caseConverter", "no.such.key"};
        for (int i = 0; i < keys.length; i++) System.out.println(keys[i] + "=" + System.getProperty(keys[i]));
        System.out.println(Class.forName("java.lang.String").getName());
        System.out.println(Class.forName("[I").getName() + " " + new String[0].getClass().getName());
        check("forName slashes", new Runnable() { public void run() {
            try { Class.forName("java/lang/String"); } catch (ClassNotFoundException e) { throw new RuntimeException("CNFE"); }
        } });
        check("forName null", new Runnable() { public void run() {
            try { Class.forName(null); } catch (ClassNotFoundException e) { throw new RuntimeException("CNFE"); }
        } });
        check("wait negative", new Runnable() { public void run() {
            Object o = new Object();
            synchronized (o) { try { o.wait(-1); } catch (InterruptedException e) { } }
        } });
        check("sleep negative", new Runnable() { public void run() {
            try { Thread.sleep(-1); } catch (InterruptedException e) { }
        } });
        check("newInstance interface", new Runnable() { public void run() {
            try { Runnable.class.newInstance(); } catch (InstantiationException e) { throw new IllegalStateExceptionX(); }
            catch (IllegalAccessException e) { }
        } });
        check("newInstance private", new Runnable() { public void run() {
            try { Hidden.class.newInstance(); } catch (IllegalAccessException e) { throw new IllegalStateExceptionX(); }
            catch (InstantiationException e) { }
        } });
        check("internal class", new Runnable() { public void run() {
            try { Class.forName("com.sun.cldc.i18n.Helper"); } catch (ClassNotFoundException e) { throw new IllegalStateExceptionX(); }
        } });
        check("stack overflow", new Runnable() { public void run() { deep(0); } });
        check("unbound native", new Runnable() { public void run() { Probe.nothing(); } });
        java.io.InputStream in = Probe.class.getResourceAsStream("/Probe.class");
        System.out.println("resource " + Integer.toHexString(in.read()) + Integer.toHexString(in.read())
            + " " + (Probe.class.getResourceAsStream("/missing") == null));
        in.close();
        Runtime rt = Runtime.getRuntime();
        System.out.println("heap " + rt.totalMemory() + " " + (rt.freeMemory() < rt.totalMemory()));
        System.out.println("string switch " + "abc".hashCode());
        System.exit(7);
    }

    static int deep(int n) { return deep(n + 1) + 1; }

    static native void nothing();

    static class IllegalStateExceptionX extends RuntimeException { }

    static class Hidden {
        private Hidden() { }
    }
}
