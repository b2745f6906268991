package javax.microedition.lcdui;

public class AlertType {
    // The handset's numbers of the five types; 1 to 3 have a tone.
    public static final AlertType INFO = new AlertType(1);
    public static final AlertType WARNING = new AlertType(2);
    public static final AlertType ERROR = new AlertType(3);
    public static final AlertType ALARM = new AlertType(4);
    public static final AlertType CONFIRMATION = new AlertType(5);

    private final int type;

    protected AlertType() {
        this(0);
    }

    private AlertType(int type) {
        this.type = type;
    }

    public boolean playSound(Display display) {
        if (display == null) {
            throw new NullPointerException();
        }
        return Display.playAlertSound(type);
    }
}
