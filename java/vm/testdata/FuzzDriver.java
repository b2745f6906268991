// Loads and runs FuzzTarget, whatever state its class file is in.
public class FuzzDriver {
    public static void main(String[] args) {
        try {
            Object o = Class.forName("FuzzTarget").newInstance();
            ((Runnable) o).run();
            System.out.print("ran");
        } catch (Throwable t) {
            System.out.print(args.length > 0 ? "refused " + t.toString() : "refused");
        }
    }
}
