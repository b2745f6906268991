// Control flow: switches dense and sparse, labelled loops, conditionals, recursion.
public class Control {
    static String dense(int x) {
        switch (x) {
            case 0: return "zero";
            case 1: return "one";
            case 2: return "two";
            case 3:
            case 4: return "three-four";
            case 5: return "five";
            default: return "other";
        }
    }

    static int sparse(int x) {
        switch (x) {
            case -1000000: return 1;
            case -5: return 2;
            case 17: return 3;
            case 1000: return 4;
            case 65536: return 5;
            case 0x7fffffff: return 6;
            case 0x80000000: return 7;
            default: return 0;
        }
    }

    static int ack(int m, int n) {
        if (m == 0) return n + 1;
        if (n == 0) return ack(m - 1, 1);
        return ack(m - 1, ack(m, n - 1));
    }

    public static void main(String[] args) {
        StringBuffer sb = new StringBuffer();
        for (int i = -2; i < 8; i++) sb.append(dense(i)).append(' ');
        System.out.println(sb);
        int[] keys = {-1000000, -5, 17, 1000, 65536, 0x7fffffff, 0x80000000, 3, -6};
        sb = new StringBuffer();
        for (int i = 0; i < keys.length; i++) sb.append(sparse(keys[i]));
        System.out.println(sb);
        int found = -1;
        outer:
        for (int i = 0; i < 10; i++) {
            for (int j = 0; j < 10; j++) {
                if (i * j == 42) {
                    found = i * 10 + j;
                    break outer;
                }
                if (j > i) continue outer;
            }
        }
        System.out.println("found " + found);
        int w = 0;
        do {
            w += 3;
        } while (w < 100);
        System.out.println(w + " " + (w > 50 ? "big" : "small") + " " + ack(2, 3));
        boolean a = true, b = false;
        System.out.println((a && !b) + " " + (a || b) + " " + (a ^ b) + " " + (a & b) + " " + (!a | b));
        long acc = 1;
        for (long k = 1; k <= 20; k++) acc *= k;
        System.out.println(acc);
    }
}
