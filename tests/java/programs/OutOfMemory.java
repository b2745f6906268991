// Exhausts the heap, catches OutOfMemoryError, and goes on once the garbage is dropped.
public class OutOfMemory {
    static int links;

    // The chain lives only in this frame, so it is garbage once the frame is gone.
    static void exhaust() {
        Object[] chain = null;
        for (;;) {
            Object[] next = new Object[1000];
            next[0] = chain;
            chain = next;
            links++;
        }
    }

    public static void main(String[] args) {
        try {
            exhaust();
        } catch (OutOfMemoryError e) {
            System.out.println("caught OutOfMemoryError " + (links > 10));
        }
        int[] again = new int[1000];
        System.out.println("allocates again " + again.length);
        try {
            int[] huge = new int[0x7fffffff];
            System.out.println(huge.length);
        } catch (OutOfMemoryError e) {
            System.out.println("huge array refused");
        }
    }
}
