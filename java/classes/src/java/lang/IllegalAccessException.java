package java.lang;

public class IllegalAccessException extends Exception {
    public IllegalAccessException() {
        super();
    }

    public IllegalAccessException(String s) {
        super(s);
    }
}
