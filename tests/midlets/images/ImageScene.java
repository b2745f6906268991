import java.util.Timer;
import java.util.TimerTask;

import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;
import javax.microedition.midlet.MIDlet;

import com.orvel.mid.ui.DirectGraphics;
import com.orvel.mid.ui.DirectUtils;

/** PNG pictures from the JAR drawn over a striped background at several anchors, clipped,
 * a picture painted off screen, and one turned through DirectGraphics (tools/images/java_image_frames.py
 * computes the frame). It paints again every second. */
public class ImageScene extends MIDlet {
    private final SceneCanvas canvas = new SceneCanvas();
    private final Timer timer = new Timer();

    protected void startApp() {
        try {
            canvas.grey = Image.createImage("/grey.png");
            canvas.pal = Image.createImage("/pal.png");
            canvas.rgb = Image.createImage("/rgb.png");
            canvas.rgba = Image.createImage("/rgba.png");
            canvas.adam7 = Image.createImage("/adam7.png");
            canvas.rot = Image.createImage("/rot.png");
            Image off = Image.createImage(12, 10);
            Graphics g = off.getGraphics();
            g.fillRect(0, 0, 12, 10);
            g.setColor(0xFFFFFF);
            g.fillRect(2, 2, 8, 6);
            g.setColor(0);
            g.fillRect(4, 4, 2, 2);
            canvas.offscreen = off;
            System.out.println("images loaded");
        } catch (Exception e) {
            System.out.println("images failed: " + e);
        }
        Display.getDisplay(this).setCurrent(canvas);
        timer.schedule(new TimerTask() {
            public void run() {
                canvas.repaint();
            }
        }, 1000, 1000);
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
        timer.cancel();
    }

    static final class SceneCanvas extends Canvas {
        Image grey, pal, rgb, rgba, adam7, rot, offscreen;
        private boolean told;

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, 96, 65);
            g.setColor(0);
            for (int x = 0; x < 96; x += 2) {
                g.drawLine(x, 0, x, 52);
            }
            if (rot == null) {
                return;
            }
            g.drawImage(grey, 2, 2, Graphics.TOP | Graphics.LEFT);
            g.drawImage(pal, 30, 10, Graphics.HCENTER | Graphics.VCENTER);
            g.drawImage(rgb, 60, 20, Graphics.RIGHT | Graphics.BOTTOM);
            g.drawImage(rgba, 70, 2, Graphics.TOP | Graphics.LEFT);
            g.drawImage(adam7, 82, 12, Graphics.TOP | Graphics.LEFT);
            g.setClip(4, 30, 6, 5);
            g.drawImage(rgb, 2, 28, Graphics.TOP | Graphics.LEFT);
            g.setClip(0, 0, getWidth(), getHeight());
            g.drawImage(offscreen, 20, 36, Graphics.TOP | Graphics.LEFT);
            DirectUtils.getDirectGraphics(g).drawImage(rot, 40, 36, Graphics.TOP | Graphics.LEFT, DirectGraphics.ROTATE_90);
            if (!told) {
                told = true;
                System.out.println("painted");
            }
        }
    }
}
