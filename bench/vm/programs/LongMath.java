// Long arithmetic: a linear congruential generator, shifts and division.
public class LongMath {
    public static void main(String[] args) {
        long x = 12345, acc = 0;
        for (int i = 0; i < 20000000; i++) {
            x = x * 6364136223846793005L + 1442695040888963407L;
            long y = (x >>> 17) ^ (x << 5);
            acc += y % 1000003L;
            if ((acc & 0x10000L) != 0) acc -= y >> 40;
        }
        System.out.println("acc " + acc);
    }
}
