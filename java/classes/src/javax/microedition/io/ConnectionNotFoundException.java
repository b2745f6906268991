package javax.microedition.io;

public class ConnectionNotFoundException extends java.io.IOException {
    public ConnectionNotFoundException() {
        super();
    }

    public ConnectionNotFoundException(String s) {
        super(s);
    }
}
