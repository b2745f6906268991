import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/** The suite's second MIDlet: an untitled list, whose title line shows the MIDlet's name. */
public class Second extends MIDlet {
    protected void startApp() {
        System.out.println("second started");
        Display.getDisplay(this).setCurrent(new List(null, List.IMPLICIT, new String[] {"Beta", "Gamma"}, null));
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
