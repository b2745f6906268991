package javax.microedition.midlet;

public class MIDletStateChangeException extends Exception {
    public MIDletStateChangeException() {
        super();
    }

    public MIDletStateChangeException(String s) {
        super(s);
    }
}
