import './styles.css'
import { installInputGuards, renderWindowRoot } from './pageShell.jsx'

installInputGuards()
renderWindowRoot()
