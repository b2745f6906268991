package java.util;

public class Random {
    private static final long MULTIPLIER = 0x5DEECE66DL;
    private static final long ADDEND = 0xBL;
    private static final long MASK = (1L << 48) - 1;

    // Counts the generators made without a seed, so that two made in one millisecond differ.
    private static int unseeded;

    private long seed;

    public Random() {
        this(System.currentTimeMillis() + nextUnseeded() * 0x9E3779B97F4A7C15L);
    }

    private static synchronized int nextUnseeded() {
        return ++unseeded;
    }

    public Random(long seed) {
        setSeed(seed);
    }

    public synchronized void setSeed(long seed) {
        this.seed = (seed ^ MULTIPLIER) & MASK;
    }

    protected synchronized int next(int bits) {
        seed = (seed * MULTIPLIER + ADDEND) & MASK;
        return (int) (seed >>> (48 - bits));
    }

    public int nextInt() {
        return next(32);
    }

    public long nextLong() {
        return ((long) next(32) << 32) + next(32);
    }
}
