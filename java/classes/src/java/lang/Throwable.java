package java.lang;

public class Throwable {
    private String detailMessage;

    public Throwable() {
    }

    public Throwable(String message) {
        detailMessage = message;
    }

    public String getMessage() {
        return detailMessage;
    }

    public String toString() {
        String name = getClass().getName();
        return detailMessage != null ? name + ": " + detailMessage : name;
    }

    public void printStackTrace() {
        System.err.println(this);
        printStackTrace0();
    }

    private native void printStackTrace0();
}
