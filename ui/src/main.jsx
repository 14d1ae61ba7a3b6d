import './styles.css'
import { installRestWhileHidden } from './api/pageVisibility.js'
import { installInputGuards, renderWindowRoot } from './pageShell.jsx'

// On the page's own clock, for the resting bench: every module has been
// parsed and run, and nothing drawn yet.
performance.mark('its modules evaluated')
installInputGuards()
installRestWhileHidden()
renderWindowRoot()
