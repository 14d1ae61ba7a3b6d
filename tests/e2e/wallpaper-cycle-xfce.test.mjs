// The failed timed cycle of wallpaper-cycle.mjs on XFCE's own desktop.
import { describeFailedCycle, desktops } from './wallpaper-cycle.mjs'

describeFailedCycle(desktops.xfce)
