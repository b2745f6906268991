/** Prints what the port's property natives answer, one line each. */
public class PortChoices {
    public static void main(String[] args) {
        System.out.println("system locale " + System.getProperty("microedition.locale"));
        System.out.println("configuration locale " + com.sun.midp.Configuration.getProperty("microedition.locale"));
        System.out.println("configuration profiles " + com.sun.midp.Configuration.getProperty("microedition.profiles"));
        System.out.println("configuration scheduler " + com.sun.midp.Configuration.getProperty("com.sun.midp.midlet.scheduler"));
        System.out.println("configuration none " + com.sun.midp.Configuration.getProperty("no.such.key"));
        System.out.println("platform " + System.getProperty("microedition.platform"));
        System.out.println("key name " + com.sun.midp.lcdui.DefaultEventHandler.getKeyName(-11));
        System.out.println("game action " + com.sun.midp.lcdui.DefaultEventHandler.getGameAction('3'));
    }
}
