import com.orvel.mid.ui.DeviceControl;

/**
 * Calls DeviceControl once per argument and prints how each call ended: "vibra on",
 * "vibra off", "flash", "lights N", and "wait", which sleeps 240 ms so that the kernel's
 * tick can be stepped while the machine waits.
 */
public class DeviceProbe {
    public static void main(String[] args) throws InterruptedException {
        for (int i = 0; i < args.length; i++) {
            String step = args[i];
            String outcome = "ok";
            try {
                if (step.equals("vibra on")) {
                    DeviceControl.startVibra();
                } else if (step.equals("vibra off")) {
                    DeviceControl.stopVibra();
                } else if (step.equals("flash")) {
                    DeviceControl.flashLights();
                } else if (step.startsWith("lights ")) {
                    DeviceControl.setLights(Integer.parseInt(step.substring(7)));
                } else if (step.equals("wait")) {
                    Thread.sleep(240);
                } else {
                    outcome = "unknown step";
                }
            } catch (RuntimeException e) {
                outcome = e.getClass().getName();
            }
            System.out.println(step + ": " + outcome);
        }
    }
}
