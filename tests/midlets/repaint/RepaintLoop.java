import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

/** Paints as fast as it can: a fill and a string per frame; after a key, a black box at the top left. */
public class RepaintLoop extends MIDlet {
    private final LoopCanvas canvas = new LoopCanvas();

    protected void startApp() {
        Display.getDisplay(this).setCurrent(canvas);
        Thread loop = new Thread(canvas);
        loop.start();
        System.out.println("looping");
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    static final class LoopCanvas extends Canvas implements Runnable {
        private int frame;
        private volatile boolean marked;

        public void run() {
            for (;;) {
                frame++;
                repaint();
                serviceRepaints();
                Thread.yield();
            }
        }

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(0);
            if (marked) {
                g.fillRect(0, 0, 8, 8);
            }
            g.drawString(Integer.toString(frame), 20, 20, Graphics.TOP | Graphics.LEFT);
        }

        protected void keyPressed(int keyCode) {
            marked = true;
        }

        protected void keyReleased(int keyCode) {
            marked = false;
        }
    }
}
