package javax.microedition.lcdui;

import com.sun.midp.lcdui.Resource;

public class Alert extends Screen {
    public static final int FOREVER = -2;

    private static final int DEFAULT_TIMEOUT = 2000;
    private static final int TICK_MS = 24;  // a timer event this close to the end is the end

    private String text;
    private Image image;
    private AlertType alertType;
    private int timeout = DEFAULT_TIMEOUT;
    private long deadline;  // while shown with a timeout
    private final Command done = new Command(Resource.DONE, Command.OK, 0);

    // The screen that comes back when the alert goes.
    Displayable next;

    public Alert(String title) {
        this(title, null, null, null);
    }

    public Alert(String title, String alertText, Image alertImage, AlertType alertType) {
        super(title);
        this.text = alertText;
        this.image = alertImage;
        this.alertType = alertType;
    }

    public int getDefaultTimeout() {
        return DEFAULT_TIMEOUT;
    }

    public int getTimeout() {
        return timeout;
    }

    public void setTimeout(int time) {
        if (time <= 0 && time != FOREVER) {
            throw new IllegalArgumentException();
        }
        timeout = time;
        if (isShown()) {
            startTimeout();
        }
    }

    public AlertType getType() {
        return alertType;
    }

    public void setType(AlertType type) {
        alertType = type;
    }

    public String getString() {
        return text;
    }

    public void setString(String str) {
        text = str;
        repaintAll();
    }

    public Image getImage() {
        return image;
    }

    public void setImage(Image img) {
        image = img;
        repaintAll();
    }

    public void addCommand(Command cmd) {
        throw new IllegalStateException("Alert has no commands of its own");
    }

    public void setCommandListener(CommandListener l) {
        throw new IllegalStateException("Alert has no command listener");
    }

    // Its one command: a soft key dismisses it.
    Command[] commandSet() {
        return new Command[] {done};
    }

    void commandAction(Command c) {
        if (c == done) {
            dismiss();
        }
    }

    private void dismiss() {
        deadline = 0;
        Display d = display;
        if (d != null && next != null && d.getCurrent() == this) {
            d.setCurrent(next);
        }
    }

    void shown() {
        startTimeout();
    }

    void hidden() {
        deadline = 0;
    }

    private void startTimeout() {
        deadline = timeout == FOREVER ? 0 : System.currentTimeMillis() + timeout;
        scheduleTimer();
    }

    int timerDelay() {
        int delay = super.timerDelay();
        if (deadline == 0) {
            return delay;
        }
        long left = deadline - System.currentTimeMillis();
        int rest = left < 0 ? 0 : (int) Math.min(left, Integer.MAX_VALUE);
        return delay < 0 ? rest : Math.min(delay, rest);
    }

    void timerEvent() {
        if (deadline != 0 && deadline - System.currentTimeMillis() < TICK_MS) {
            dismiss();
            return;
        }
        super.timerEvent();
    }

    void paintContent(Graphics g, int top, int w, int h) {
        if (text == null) {
            return;
        }
        g.setFont(MEDIUM);
        String[] lines = StringLayout.wrap(text, MEDIUM, w - 2 * TEXT_X);
        int lh = MEDIUM.getHeight();
        for (int i = 0; i < lines.length && top + (i + 1) * lh <= h; i++) {
            g.drawString(lines[i], TEXT_X, top + i * lh, Graphics.TOP | Graphics.LEFT);
        }
    }
}
