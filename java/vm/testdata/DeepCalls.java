// Deep recursion: a depth that must fit, then one without end that must overflow, be
// caught, and leave the thread able to go on calling.
public class DeepCalls {
    static int depth(int n) { return n == 0 ? 0 : 1 + depth(n - 1); }

    static int forever(int n) { return forever(n + 1) + 1; }

    public static void main(String[] args) {
        int want = Integer.parseInt(args[0]);
        System.out.println("depth " + depth(want));
        try {
            forever(0);
            System.out.println("no overflow");
        } catch (Error e) {
            System.out.println("caught " + e.getMessage());
        }
        System.out.println("again " + depth(100));
    }
}
