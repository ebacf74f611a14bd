// The page's entry: no drag leaves the page, then one root view is mounted into #app: the viewer
// window's view when the page's query has viewer=1, else the main window.
import { mount } from "svelte";
import "./app.css";
import MainWindow from "./views/MainWindow.svelte";
import ViewerWindow from "./views/ViewerWindow.svelte";

document.addEventListener("dragstart", (event) => event.preventDefault(), true);

const viewer = new URLSearchParams(location.search).get("viewer") === "1";
mount(viewer ? ViewerWindow : MainWindow, { target: document.getElementById("app") });
