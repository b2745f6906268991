// Asks the test's native to load every class of the built-in library.
public class LibraryCheck {
    static native String check();

    public static void main(String[] args) {
        System.out.print(check());
    }
}
