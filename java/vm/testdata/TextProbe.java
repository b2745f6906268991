// Strings and arrays made and read by natives of the test.
public class TextProbe {
    static native String roundTrip(String s);
    static native int[] numbers(int n);

    public static void main(String[] args) {
        System.out.println(roundTrip("abc"));
        System.out.println(roundTrip(null));
        int[] a = numbers(4);
        System.out.println(a.length + " " + a[0] + " " + a[3]);
        try {
            numbers(-1);
        } catch (NegativeArraySizeException e) {
            System.out.println("negative");
        }
    }
}
