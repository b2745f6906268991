import javax.microedition.lcdui.Canvas;
import javax.microedition.lcdui.Command;
import javax.microedition.lcdui.CommandListener;
import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.Displayable;
import javax.microedition.lcdui.Font;
import javax.microedition.lcdui.Graphics;
import javax.microedition.midlet.MIDlet;

/**
 * A Canvas whose commands the keys change: '1' one OK, '2' OK and EXIT, '3' OK, HELP and EXIT.
 * It shows the label of the last command it received ("Canvas" before the first).
 */
public class CommandsMidlet extends MIDlet implements CommandListener {
    private final Command ok = new Command("Go", Command.OK, 1);
    private final Command exit = new Command("Quit", Command.EXIT, 1);
    private final Command help = new Command("Info", Command.HELP, 1);
    private final Screen canvas = new Screen();

    protected void startApp() {
        canvas.setCommandListener(this);
        // A suite the command line starts runs before the handset's display is on, and what is
        // drawn then is lost: the first screen waits for it.
        try {
            Thread.sleep(3000);
        } catch (InterruptedException e) {
            // go on
        }
        Display.getDisplay(this).setCurrent(canvas);
        System.out.println("height " + canvas.getHeight());
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }

    public void commandAction(Command c, Displayable d) {
        System.out.println("command " + c.getLabel());
        canvas.text = c.getLabel();
        canvas.repaint();
    }

    final class Screen extends Canvas {
        String text = "Canvas";

        protected void paint(Graphics g) {
            g.setColor(0xFFFFFF);
            g.fillRect(0, 0, getWidth(), getHeight());
            g.setColor(0);
            g.setFont(Font.getFont(Font.FACE_SYSTEM, Font.STYLE_PLAIN, Font.SIZE_SMALL));
            g.drawString(text, 0, 0, Graphics.TOP | Graphics.LEFT);
        }

        protected void keyPressed(int keyCode) {
            if (keyCode < '1' || keyCode > '3') {
                System.out.println("key " + keyCode);
                return;
            }
            removeCommand(ok);
            removeCommand(exit);
            removeCommand(help);
            if (keyCode >= '1') {
                addCommand(ok);
            }
            if (keyCode >= '2') {
                addCommand(exit);
            }
            if (keyCode >= '3') {
                addCommand(help);
            }
            System.out.println("set " + (char) keyCode);
        }
    }
}
