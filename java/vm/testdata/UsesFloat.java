// Floating point, which a CLDC 1.0 machine refuses.
public class UsesFloat implements Runnable {
    public void run() {
        int x = 3;
        float f = x * 1.5f;
        System.out.println((int) f);
    }
}
