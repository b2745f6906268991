import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

/** A fixed scene of lines, rectangles, arcs, a triangle and text; a key shows what it was. */
public class CanvasScene extends MIDlet {
    private final SceneCanvas canvas = new SceneCanvas();

    protected void startApp() {
        Display.getDisplay(this).setCurrent(canvas);
        System.out.println("height " + canvas.getHeight());
        System.out.println("full canvas height " + new Full().getHeight());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static final class Full extends com.orvel.mid.ui.FullCanvas {
        protected void paint(Graphics g) {
        }
    }

    static final class SceneCanvas extends Canvas {
        private String keyLine;

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), 65);
            g.setColor(0);
            if (keyLine != null) {
                g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_SMALL));
                g.drawString(keyLine, 0, 0, Graphics.TOP | Graphics.LEFT);
                return;
            }
            g.drawLine(0, 0, 95, 0);
            g.drawLine(0, 0, 20, 20);
            g.drawRect(2, 24, 20, 12);
            g.setStrokeStyle(Graphics.DOTTED);
            g.drawRect(26, 24, 20, 12);
            g.setStrokeStyle(Graphics.SOLID);
            g.drawRoundRect(50, 24, 20, 12, 8, 8);
            g.drawArc(74, 24, 20, 12, 0, 360);
            g.fillArc(74, 40, 10, 10, 0, 90);
            com.orvel.mid.ui.DirectUtils.getDirectGraphics(g).fillTriangle(50, 40, 60, 40, 55, 50, 0xFF000000);
            g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_SMALL));
            g.drawString("Small", 24, 2, Graphics.TOP | Graphics.LEFT);
            g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_BOLD, Font.SIZE_MEDIUM));
            g.drawString("Mid", 95, 2, Graphics.TOP | Graphics.RIGHT);
            g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_LARGE));
            g.drawString("Big", 24, getHeight() - 1, Graphics.BOTTOM | Graphics.HCENTER);
        }

        protected void keyPressed(int keyCode) {
            int action = 0;
            try {
                action = getGameAction(keyCode);
            } catch (IllegalArgumentException e) {
                action = -1;
            }
            String name;
            try {
                name = getKeyName(keyCode);
            } catch (IllegalArgumentException e) {
                name = "?";
            }
            keyLine = keyCode + " " + action + " " + name;
            System.out.println("keyPressed " + keyLine);
            repaint();
        }

        protected void keyReleased(int keyCode) {
            System.out.println("keyReleased " + keyCode);
        }
    }
}
