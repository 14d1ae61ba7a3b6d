// The failed timed cycle of wallpaper-cycle.mjs on MATE's own desktop.
import { describeFailedCycle, desktops } from './wallpaper-cycle.mjs'

describeFailedCycle(desktops.mate)
