import java.util.Random;

// The published linear congruential generator: a seed gives the same numbers everywhere.
public class SeededRandom {
    // next(bits) is protected: a subclass shows it directly.
    static class Bits extends Random {
        Bits(long seed) {
            super(seed);
        }

        int bits(int n) {
            return next(n);
        }
    }

    public static void main(String[] args) {
        long[] seeds = { 0L, 1L, 42L, -1L, 0x5DEECE66DL, Long.MIN_VALUE, 123456789012345L };
        for (int i = 0; i < seeds.length; i++) {
            Random r = new Random(seeds[i]);
            StringBuffer b = new StringBuffer("seed " + seeds[i] + ":");
            for (int k = 0; k < 6; k++) {
                b.append(' ').append(r.nextInt());
            }
            for (int k = 0; k < 3; k++) {
                b.append(' ').append(r.nextLong());
            }
            System.out.println(b);
        }
        Random r = new Random(7);
        int first = r.nextInt();
        r.nextLong();
        r.setSeed(7);
        System.out.println("setSeed repeats: " + (r.nextInt() == first));
        Bits bits = new Bits(99);
        StringBuffer b = new StringBuffer("bits:");
        int[] widths = { 1, 2, 8, 16, 31, 32 };
        for (int i = 0; i < widths.length; i++) {
            b.append(' ').append(bits.bits(widths[i]));
        }
        System.out.println(b);
        // Two unseeded generators made together still differ.
        Random a = new Random();
        Random c = new Random();
        System.out.println("unseeded differ: " + (a.nextLong() != c.nextLong()));
    }
}
