// Drives the collector: garbage of every shape, objects with clean-ups, and a heap check
// after each step (the natives are the test's own).
public class HeapProbe {
    static native void check();
    static native void track(Object o);
    static native int cleaned();

    static Object keep;

    public static void main(String[] args) {
        check();
        Object[] live = new Object[64];
        for (int i = 0; i < 20000; i++) {
            Object o;
            switch (i % 4) {
                case 0: o = new int[i % 37]; break;
                case 1: o = "s" + i; break;
                case 2: o = new Object[] {live, null}; break;
                default: o = new long[i % 5]; break;
            }
            live[i % 64] = o;
            if (i % 2500 == 0) check();
        }
        check();
        for (int i = 0; i < 10; i++) track(new byte[100]);
        keep = new byte[10];
        track(keep);
        Runtime.getRuntime().gc();
        check();
        System.out.println("cleaned " + cleaned());
        live = null;
        long before = Runtime.getRuntime().freeMemory();
        Runtime.getRuntime().gc();
        check();
        System.out.println("freed " + (Runtime.getRuntime().freeMemory() > before));
        keep = null;
        Runtime.getRuntime().gc();
        System.out.println("cleaned " + cleaned());
    }
}
