package javax.microedition.lcdui;

import com.sun.midp.lcdui.DefaultEventHandler;
import com.sun.midp.lcdui.Events;

public abstract class Canvas extends Displayable {
    public static final int UP = 1;
    public static final int DOWN = 6;
    public static final int LEFT = 2;
    public static final int RIGHT = 5;
    public static final int FIRE = 8;
    public static final int GAME_A = 9;
    public static final int GAME_B = 10;
    public static final int GAME_C = 11;
    public static final int GAME_D = 12;
    public static final int KEY_NUM0 = 48;
    public static final int KEY_NUM1 = 49;
    public static final int KEY_NUM2 = 50;
    public static final int KEY_NUM3 = 51;
    public static final int KEY_NUM4 = 52;
    public static final int KEY_NUM5 = 53;
    public static final int KEY_NUM6 = 54;
    public static final int KEY_NUM7 = 55;
    public static final int KEY_NUM8 = 56;
    public static final int KEY_NUM9 = 57;
    public static final int KEY_STAR = 42;
    public static final int KEY_POUND = 35;

    protected Canvas() {
    }

    public boolean isDoubleBuffered() {
        return DeviceCaps.get().isDoubleBuffered;
    }

    public boolean hasPointerEvents() {
        return DeviceCaps.get().pointerSupported;
    }

    public boolean hasPointerMotionEvents() {
        return DeviceCaps.get().motionSupported;
    }

    public boolean hasRepeatEvents() {
        return DeviceCaps.get().repeatSupported;
    }

    public int getWidth() {
        return DeviceCaps.get().width;
    }

    public int getHeight() {
        return DeviceCaps.get().height;
    }

    public int getKeyCode(int gameAction) {
        int code = DefaultEventHandler.getKeyCode(gameAction);
        if (code == 0) {
            throw new IllegalArgumentException();
        }
        return code;
    }

    public String getKeyName(int keyCode) {
        String name = DefaultEventHandler.getKeyName(keyCode);
        if (name == null) {
            throw new IllegalArgumentException();
        }
        return name;
    }

    public int getGameAction(int keyCode) {
        int action = DefaultEventHandler.getGameAction(keyCode);
        if (action == -1) {
            throw new IllegalArgumentException();
        }
        return action;
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void pointerPressed(int x, int y) {
    }

    protected void pointerReleased(int x, int y) {
    }

    protected void pointerDragged(int x, int y) {
    }

    public final void repaint(int x, int y, int width, int height) {
        Display d = display;
        if (d != null) {
            d.repaint(this, x, y, width, height);
        }
    }

    public final void repaint() {
        repaint(0, 0, getWidth(), getHeight());
    }

    public final void serviceRepaints() {
        Display d = display;
        if (d != null) {
            d.serviceRepaints(this);
        }
    }

    protected void showNotify() {
    }

    protected void hideNotify() {
    }

    protected abstract void paint(Graphics g);

    void shown() {
        showNotify();
    }

    void hidden() {
        hideNotify();
    }

    void paintAll(Graphics g) {
        paint(g);
    }

    void keyEvent(int kind, int keyCode) {
        if (kind == Events.PRESSED) {
            keyPressed(keyCode);
        } else if (kind == Events.RELEASED) {
            keyReleased(keyCode);
        }
    }
}
