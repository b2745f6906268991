// Arrays of every kind, copies, multi-dimensional arrays and the array exceptions.
public class Arrays {
    static class Point {
        int x, y;
        Point(int x, int y) { this.x = x; this.y = y; }
        public String toString() { return "(" + x + "," + y + ")"; }
    }

    public static void main(String[] args) {
        byte[] b = new byte[5];
        short[] s = new short[5];
        char[] c = new char[5];
        int[] i = new int[5];
        long[] l = new long[5];
        boolean[] z = new boolean[5];
        for (int k = 0; k < 5; k++) {
            b[k] = (byte) (k * 100);
            s[k] = (short) (k * 20000);
            c[k] = (char) ('a' + k);
            i[k] = k * k * 1000000;
            l[k] = (long) k << 40;
            z[k] = k % 2 == 0;
        }
        for (int k = 0; k < 5; k++) {
            System.out.println(b[k] + " " + s[k] + " " + c[k] + " " + i[k] + " " + l[k] + " " + z[k]);
        }
        int[][] grid = new int[4][6];
        for (int r = 0; r < 4; r++)
            for (int q = 0; q < 6; q++)
                grid[r][q] = r * q;
        System.out.println(grid.length + " " + grid[3].length + " " + grid[3][5]);
        long[][][] cube = new long[2][3][4];
        cube[1][2][3] = 99;
        System.out.println(cube[1][2][3] + cube[0][0][0]);
        int[][] ragged = new int[3][];
        ragged[0] = new int[1];
        ragged[2] = new int[] {7, 8, 9};
        System.out.println((ragged[1] == null) + " " + ragged[2][2]);
        Point[] ps = new Point[3];
        for (int k = 0; k < ps.length; k++) ps[k] = new Point(k, -k);
        Object[] os = ps;
        System.out.println(os[2] + " " + (os instanceof Point[]) + " " + (os instanceof Object[]));
        try {
            os[0] = "not a point";
        } catch (ArrayStoreException e) {
            System.out.println("ArrayStoreException");
        }
        int[] src = {1, 2, 3, 4, 5, 6, 7, 8};
        System.arraycopy(src, 0, src, 2, 5);
        StringBuffer sb = new StringBuffer();
        for (int k = 0; k < src.length; k++) sb.append(src[k]);
        System.out.println(sb);
        System.arraycopy(src, 3, src, 0, 5);
        sb = new StringBuffer();
        for (int k = 0; k < src.length; k++) sb.append(src[k]);
        System.out.println(sb);
        Object[] objs = new Object[3];
        System.arraycopy(ps, 0, objs, 0, 3);
        System.out.println(objs[1]);
        try {
            System.arraycopy(src, 0, new long[8], 0, 1);
        } catch (ArrayStoreException e) {
            System.out.println("arraycopy ArrayStoreException");
        }
        try {
            System.arraycopy(src, 5, src, 0, 4);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("arraycopy ArrayIndexOutOfBoundsException");
        }
        try {
            System.arraycopy(null, 0, src, 0, 1);
        } catch (NullPointerException e) {
            System.out.println("arraycopy NullPointerException");
        }
        Object[] mixed = {"a", new Integer(1)};
        try {
            System.arraycopy(mixed, 0, new String[2], 0, 2);
        } catch (ArrayStoreException e) {
            System.out.println("partial copy ArrayStoreException");
        }
        try {
            i[5] = 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("index 5");
        }
        try {
            i[-1] = 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("index -1");
        }
        try {
            int[] neg = new int[-1];
            System.out.println(neg.length);
        } catch (NegativeArraySizeException e) {
            System.out.println("NegativeArraySizeException");
        }
        int[] none = null;
        try {
            System.out.println(none.length);
        } catch (NullPointerException e) {
            System.out.println("length of null");
        }
        char[] empty = new char[0];
        System.out.println(empty.length + " " + new String(empty).length());
        int sum = 0;
        int[] big = new int[10000];
        for (int k = 0; k < big.length; k++) big[k] = k;
        for (int k = 0; k < big.length; k++) sum += big[k];
        System.out.println(sum);
    }
}
