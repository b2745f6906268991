// The class the fuzz test mutates: a little of every kind of bytecode.
public class FuzzTarget implements Runnable {
    static int counter;
    static long big = 1234567890123L;
    static String label = "fuzz";
    int field;
    long wide;
    Object ref;
    int[] ints = new int[8];

    static int recurse(int n) {
        return n <= 0 ? 0 : 1 + recurse(n - 1);
    }

    static int sw(int x) {
        switch (x) {
            case 0: return 10;
            case 1: return 11;
            case 2: return 12;
            default: break;
        }
        switch (x * 1000) {
            case -5000: return 1;
            case 7000: return 2;
            default: return 3;
        }
    }

    synchronized long mix(long a, int b) {
        long r = a;
        for (int i = 0; i < b; i++) {
            r = r * 31 + (i ^ b);
            r ^= r >>> 7;
            r <<= 1;
        }
        return r;
    }

    public void run() {
        StringBuffer sb = new StringBuffer(label);
        for (int i = 0; i < ints.length; i++) {
            ints[i] = i * i - 3;
            sb.append(ints[i]);
        }
        field = sb.length() + recurse(20) + sw(2) + sw(-5) + sw(9);
        wide = mix(big, 12);
        ref = sb.toString();
        Object[] arr = new Object[3];
        arr[0] = ref;
        arr[1] = new Integer(field);
        int[][] grid = new int[3][4];
        grid[2][3] = field;
        try {
            Object o = arr[2];
            o.hashCode();
        } catch (NullPointerException e) {
            counter++;
        }
        try {
            ints[9] = 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            counter++;
        } finally {
            counter += 2;
        }
        synchronized (this) {
            counter += grid[2][3] % 7;
        }
        String s = (String) ref;
        if (s.indexOf('1') >= 0 && s.equals(ref) && !(arr[1] instanceof String)) {
            counter += (int) (wide & 0xff);
        }
        char c = s.charAt(0);
        byte b = (byte) c;
        short h = (short) (b * 1000);
        counter += h + c;
    }
}
