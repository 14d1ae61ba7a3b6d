import './styles.css'
import { installRestWhileHidden } from './api/pageVisibility.js'
import { installInputGuards, renderWindowRoot } from './pageShell.jsx'

installInputGuards()
installRestWhileHidden()
renderWindowRoot()
