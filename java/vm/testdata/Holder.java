// Fields and a method for hand-made hostile classes to misuse.
public class Holder {
    public int x;
    public Object o;
    public static int counter;

    public int get() {
        return x;
    }
}
