import javax.microedition.lcdui.Display;
import javax.microedition.lcdui.List;
import javax.microedition.midlet.MIDlet;

/** The suite's first MIDlet: an untitled list. */
public class First extends MIDlet {
    protected void startApp() {
        System.out.println("first started");
        Display.getDisplay(this).setCurrent(new List(null, List.IMPLICIT, new String[] {"Alpha"}, null));
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
